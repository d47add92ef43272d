// Run once the terminal emulator's script has: the page opens its console and lets the program start.
'use strict';
page_start();
