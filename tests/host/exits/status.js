// host.exit with the status given on the command line as JSON.
host.exit(JSON.parse(host.args[0]));
