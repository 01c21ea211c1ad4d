// A page function the plug-in calls later (a queued callback) that throws
// is an error nobody catches: the run ends with status 1, as for a timer,
// and the page's timer never runs.
plugin.callLater(function () { throw new Error('thrown later'); }, 1);
setTimeout(function () { console.log('still running'); host.exit(0); }, 5000);
