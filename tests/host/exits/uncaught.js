// An uncaught exception ends the run with status 1.
plugin.fail('thrown by the plug-in');
