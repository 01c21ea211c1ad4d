// host.sound.tone takes 0 to 20000 Hz, both ends included (0 is silence),
// and refuses anything else with a RangeError.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

function refused(hertz) {
  try {
    host.sound.tone(hertz);
  } catch (e) {
    return e instanceof RangeError && e.message === 'a tone runs from 0 to 20000 Hz';
  }
  return false;
}

for (const hertz of [0, 0.5, 440, 20000]) check(host.sound.tone(hertz) === undefined, 'tone ' + hertz);
for (const hertz of [-1, 20000.5, NaN, Infinity]) check(refused(hertz), 'refused ' + hertz);
host.sound.tone(440);
console.log('tones ok');
