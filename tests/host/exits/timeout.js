// A page that never ends is stopped at the time limit with status 2.
function again() { setTimeout(again, 20); }
again();
