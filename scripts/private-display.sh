# Sourced, not run: private_display FOLDER starts an X server of our own
# (Xvfb) and sets DISPLAY to it and XVFB_PID to its process. The server
# chooses a free display number itself (-displayfd) and says which once it
# listens: a number can be taken where no lock file here shows it (a server
# in a chroot, a container or a private /tmp still holds the machine-wide
# abstract socket), and only the server, trying to listen, can tell.
# On failure it says what the server said and returns 1.
private_display() {
  local folder=$1 number=
  mkfifo "$folder/display-number"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display-number" >"$folder/xvfb.log" 2>&1 &
  XVFB_PID=$!
  # The pipe ends when the server does; a server that neither answers nor
  # ends is given a minute.
  read -r -t 60 number <"$folder/display-number" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start ($(kill -0 "$XVFB_PID" 2>/dev/null && echo "no display number in 60 s" || echo "it ended")); it said:" >&2
    cat "$folder/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    return 1
  fi
  export DISPLAY=":$number"
}
