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
