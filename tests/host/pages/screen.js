// host.screen: the painted desktop a page starts on, a new size laid out
// again, a plain colour, a picture file (the screen takes its size), the
// page's own windows with panes, and what is refused.
'use strict';
const check = (ok, what) => { if (!ok) throw new Error(`failed: ${what}`); };
const refuses = (kind, act, what) => {
  let thrown = null;
  try { act(); } catch (e) { thrown = e; }
  check(thrown instanceof kind, `${what}: ${thrown}`);
};
const titles = () => host.screen.windows().map((w) => w.title).join(',');

// The painted desktop, its windows on the screen and their panes inside them.
const first = host.screen.size();
check(first.width === 1920 && first.height === 1080, `first size ${JSON.stringify(first)}`);
check(titles() === 'Inbox - Mail,Photos - trip,notes.txt - Editor,Calculator', `windows ${titles()}`);
for (const w of host.screen.windows()) {
  check(w.left >= 0 && w.top >= 0 && w.right <= 1920 && w.bottom <= 1080, `${w.title} on the screen`);
  for (const p of w.panes) {
    check(p.left >= w.left && p.top >= w.top && p.right <= w.right && p.bottom <= w.bottom, `a pane of ${w.title}`);
  }
}
const mail = host.screen.windows()[0];
check(mail.panes[0].text.startsWith('Inbox (3)'), `the folder pane: ${mail.panes[0].text}`);
const title = host.screen.pixel(mail.left + 2, mail.top + 2);
check(/^#[0-9a-f]{6}$/.test(title) && title !== host.screen.pixel(1, 1), `a title bar over the wallpaper: ${title}`);

// A new size lays the windows out again.
host.screen.size(800, 600);
check(JSON.stringify(host.screen.size()) === '{"width":800,"height":600}', 'the new size');
const small = host.screen.windows();
check(small.length === 4 && small.every((w) => w.right <= 800 && w.bottom <= 600), 'laid out for 800 by 600');
refuses(RangeError, () => host.screen.size(50, 600), 'too narrow');
refuses(RangeError, () => host.screen.size(800, 100000), 'too tall');
refuses(RangeError, () => host.screen.pixel(800, 0), 'a pixel off the screen');

// A plain colour, with a window of the page's own on top.
host.screen.colour('#336699');
check(host.screen.windows().length === 0 && host.screen.pixel(400, 300) === '#336699', 'a plain screen');
host.screen.window({
  title: 'Ledger', left: 100, top: 100, right: 500, bottom: 400, colour: '#fafafa', text: 'totals',
  panes: [{ left: 10, top: 40, right: 190, bottom: 290, colour: '#c80000', text: 'left' }],
});
const ledger = host.screen.windows();
check(ledger.length === 1 && ledger[0].title === 'Ledger' && ledger[0].left === 100 && ledger[0].bottom === 400,
      `the page's window ${JSON.stringify(ledger)}`);
const pane = ledger[0].panes[0];
check(pane.left === 110 && pane.top === 140 && pane.right === 290 && pane.bottom === 390 && pane.text === 'left',
      `its pane in screen coordinates ${JSON.stringify(pane)}`);
check(host.screen.pixel(200, 300) === '#c80000', `the pane's colour: ${host.screen.pixel(200, 300)}`);
check(host.screen.pixel(450, 300) === '#fafafa', 'the window body');
check(host.screen.pixel(50, 50) === '#336699', 'the wallpaper around it');
refuses(RangeError, () => host.screen.colour('blue'), 'a colour by name');
refuses(RangeError, () => host.screen.window({ title: 'x', left: 10, top: 10, right: 10, bottom: 50 }), 'an empty window');
refuses(TypeError, () => host.screen.window({ title: 'x', left: '10', top: 10, right: 90, bottom: 50 }), 'text for a number');
refuses(RangeError, () => host.screen.window({ left: 0, top: 0, right: 90, bottom: 50, panes: [{ right: 5, bottom: 5, colour: 'red' }] }),
        'a pane colour by name');

// A picture: the screen as saved, loaded back, takes the picture's size.
const shot = `${host.args[0]}/screen-page.png`;
host.screen.save(shot);
host.screen.size(1024, 768);
host.screen.picture(shot);
check(JSON.stringify(host.screen.size()) === '{"width":800,"height":600}', 'the picture\'s size');
check(host.screen.pixel(200, 300) === '#c80000' && host.screen.pixel(50, 50) === '#336699', 'the picture shows');
check(host.screen.windows().length === 0, 'a picture has no windows');
// A larger screen keeps the picture at its top-left, black beyond.
host.screen.size(1000, 700);
check(host.screen.pixel(200, 300) === '#c80000' && host.screen.pixel(900, 650) === '#000000', 'the picture stays');
refuses(Error, () => host.screen.picture(`${host.args[0]}/no-such-picture.png`), 'a missing picture');

// Back to the painted desktop.
host.screen.painted();
check(host.screen.windows().length === 4, 'the painted desktop again');

// Keys held and let go, and the new key names, are taken; unknown ones not.
host.input.keyDown('Shift');
host.input.key('Home');
host.input.keyUp('Shift');
refuses(RangeError, () => host.input.keyDown('Hyper'), 'an unknown key');
console.log('screen ok');
