// A page whose only pending work is its own timer: at the time limit the
// host says so, and does not blame the plug-in.
setInterval(function () {}, 20);
