// With nothing left to do the host ends on its own with status 0.
setTimeout(function () { console.log('idle ok'); }, 1);
