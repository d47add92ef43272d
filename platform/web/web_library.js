// The page's side of the browser console, linked into the program's JavaScript: each function is called by the
// program and works through the hooks the page puts on Module (mh_write, mh_audio, mh_ended, mh_size). The waits
// suspend the program (ASYNCIFY) and resume it through callUserCallback, which takes the program's own end quietly.
mergeInto(LibraryManager.library, {
  web_library_write: function (bytes, count) {
    // A copy: the emulator may parse the bytes after the program has changed its memory again.
    Module.mh_write(HEAPU8.slice(bytes, bytes + count));
  },

  web_library_wait__deps: ['$Asyncify', '$callUserCallback'],
  // Resumed by the page's key listeners only (through Module.mh_wake): nothing else can end the wait.
  web_library_wait: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      var resume = function () {
        if (Module.mh_wake !== resume) return;
        Module.mh_wake = null;
        callUserCallback(wakeUp);
      };
      Module.mh_wake = resume;
    });
  },

  web_library_beep__deps: ['$Asyncify', '$callUserCallback'],
  web_library_beep: function (frequency, duration_ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var resume = function () {
        if (done) return;
        done = true;
        callUserCallback(wakeUp);
      };
      var audio = Module.mh_audio ? Module.mh_audio() : null;
      if (audio && audio.state === 'running') {
        var tone = audio.createOscillator();
        tone.type = 'square';
        tone.frequency.value = frequency;
        var level = audio.createGain();
        level.gain.value = 0.1;
        tone.connect(level);
        level.connect(audio.destination);
        tone.onended = resume;
        tone.start();
        tone.stop(audio.currentTime + duration_ms / 1000);
        // Should the tone never report its end (the page hidden, the device gone), the time alone resumes.
        setTimeout(resume, duration_ms + 250);
      } else {
        setTimeout(resume, duration_ms);
      }
    });
  },

  // The page keeps the size it has fitted the console to as one number (columns * 65536 + rows) on Module.mh_size.
  web_library_size: function () {
    return Module.mh_size | 0;
  },

  web_library_ended: function (status, interrupted) {
    Module.mh_wake = null;
    if (Module.mh_ended) Module.mh_ended(status, interrupted !== 0);
  },
});
