# Copies a script of another project into the site (cmake -P) without its last line's pointer to a source map, a
# file the site does not ship (a browser's developer tools would ask the host for it in vain).
#
#   cmake -DMH_SOURCE=node_modules/@xterm/xterm/lib/xterm.js -DMH_OUTPUT=<build>/site/xterm.js -P site_vendor.cmake
file(READ ${MH_SOURCE} text)
string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
file(WRITE ${MH_OUTPUT}.new "${text}")
file(COPY_FILE ${MH_OUTPUT}.new ${MH_OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${MH_OUTPUT}.new)
