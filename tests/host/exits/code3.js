// host.exit gives its code to the host's exit status.
setTimeout(function () { host.exit(3); }, 0);
setTimeout(function () { throw new Error('must not run after exit'); }, 50);
