# Sourced by the packaging stage: whether a package is installed, from the
# installed state itself.  A package that was removed but not purged is still
# known to dpkg (state config-files, "rc" in dpkg -l), and `dpkg -s` succeeds
# for it, so its exit status cannot tell.
package_installed() {  # <package>
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}
