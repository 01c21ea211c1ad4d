// A plug-in call that outlasts the time limit: the limit still ends the
// page, with status 2.
plugin.child(0).sleep(600000);
