#!/bin/sh
# host.exit takes a status from 0 to 255 and refuses any other value (256
# cut to its low byte would read as success): the refusal is an error the
# page did not catch, so the run ends with status 1 and says why.
#   exit_status.sh QVHOST PLUGIN PAGE
set -eu
qvhost=$1 plugin=$2 page=$3
for case in 0:0 7:7 255:255 300:1 256:1 -1:1 1.5:1 '"3"':1 null:1; do
  code=${case%:*} expected=${case#*:}
  status=0
  err=$("$qvhost" --plugin "$plugin" --timeout 30 "$page" "$code" 2>&1 >/dev/null) || status=$?
  echo "host.exit($code): status $status ${err}"
  test "$status" -eq "$expected"
  if [ "$expected" -eq 1 ]; then
    echo "$err" | grep -q 'Error: host.exit takes a status from 0 to 255$'
  fi
done
echo "exit statuses ok"
