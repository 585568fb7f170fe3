# Shell helpers of the CI scripts; sourced, not run.

# quiet COMMAND [ARG...]: runs the command with its output kept aside; when it
# fails, prints everything it printed, then returns its status.  For noisy
# commands (configure, build, install) whose output only a failure needs.
quiet() {
    _quiet_log=$(mktemp)
    "$@" >"$_quiet_log" 2>&1 && { rm -f "$_quiet_log"; return 0; }
    _quiet_status=$?
    cat "$_quiet_log" >&2
    rm -f "$_quiet_log"
    echo "FAILED (exit $_quiet_status): $*" >&2
    return $_quiet_status
}

# configure CMAKE_ARGUMENTS...: a CMake configure whose report is kept aside.
# When it succeeds only the project's own notes ("cxw Python module: ...")
# and CMake's warnings are shown; when it fails, everything it printed.
configure() {
    _configure_log=$(mktemp)
    cmake "$@" >"$_configure_log" 2>&1 && {
        awk '/^-- cxw /{sub(/^-- /, ""); print; next}
             /^CMake Warning/{w=1} w{print} w && /^$/{w=0}' "$_configure_log"
        rm -f "$_configure_log"
        return 0
    }
    _configure_status=$?
    cat "$_configure_log" >&2
    rm -f "$_configure_log"
    echo "FAILED (exit $_configure_status): cmake $*" >&2
    return $_configure_status
}
