// The user captures a pane of another program's window on the painted
// desktop (a click snaps to it), draws with every tool of the editor in a
// colour and width picked from the toolbar's lists, writes text in a font
// and size picked the same way, saves the picture as PNG through the save
// dialog and finishes in JPEG.  Prints what the outside check needs as
// one JSON line.
//   draw.js FOLDER
var folder = host.args[0];
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

host.screen.size(1600, 1200);
var size = host.screen.size();
check(size.width === 1600 && size.height === 1200, 'screen size ' + JSON.stringify(size));
var editor = host.screen.windows().filter(function (w) { return w.title === 'notes.txt - Editor'; })[0];
check(editor && editor.panes.length === 2, 'the editor window with its panes');
var pane = editor.panes[0];
host.screen.save(folder + '/screen.png');

// The toolbar's window, its buttons and lists by command id.
var TOOLBAR = '编辑';
var SELECT = 32768, RECT = 32769, LINE = 32770, ROUNDED = 32771, ELLIPSE = 32772, SCRIBBLE = 32773, TEXT = 32774;
var COLOUR = 32776, WIDTH = 32777, FONT = 32778, FONT_SIZE = 32784, BOLD = 32786, FORMAT = 32790;
var SAVE_AS = 32780, FINISH = 32782;
// The colour list's order, and the widths'.
var COLOURS = ['#000000', '#ffffff', '#ff0000', '#800000', '#00ff00', '#008000', '#0000ff',
               '#000080', '#ffff00', '#808000', '#00ffff', '#008080', '#ff00ff', '#800080'];
var WIDTHS = [1, 2, 4, 8];

// Drops the list with a click and walks it with the arrows.
function pick(list, index) {
  host.input.clickControl(TOOLBAR, list);
  host.input.key('Home');
  for (var i = 0; i < index; ++i) host.input.key('Down');
  host.input.key('Enter');
}
function at(x, y) { return [pane.left + x, pane.top + y]; }
function drag(from, to) { host.input.drag(from[0], from[1], to[0], to[1]); }

var shapes = [
  { tool: RECT, name: 'rect', colour: 4, width: 3, from: [40, 100], to: [200, 200] },
  { tool: LINE, name: 'line', colour: 6, width: 2, from: [260, 150], to: [420, 150] },
  { tool: ROUNDED, name: 'rounded', colour: 10, width: 1, from: [480, 100], to: [640, 200] },
  { tool: ELLIPSE, name: 'ellipse', colour: 0, width: 3, from: [40, 250], to: [200, 390] },
  { tool: SCRIBBLE, name: 'scribble', colour: 12, width: 1, from: [260, 260], to: [420, 380] },
];

var mid = at(pane.right - pane.left >> 1, pane.bottom - pane.top >> 1);
host.input.click(mid[0], mid[1]);
shapes.forEach(function (s) {
  host.input.clickControl(TOOLBAR, s.tool);
  pick(COLOUR, s.colour);
  pick(WIDTH, s.width);
  drag(at(s.from[0], s.from[1]), at(s.to[0], s.to[1]));
});
// Text: dark red, a face starting with D, 20 points, bold.
var text = { name: 'text', colour: 3, from: [480, 260], to: [700, 390], words: 'Hi Ana' };
host.input.clickControl(TOOLBAR, TEXT);
pick(COLOUR, text.colour);
host.input.clickControl(TOOLBAR, FONT);
host.input.type('D');
host.input.key('Enter');
host.input.clickControl(TOOLBAR, FONT_SIZE);
host.input.type('2');
host.input.key('Enter');
host.input.clickControl(TOOLBAR, BOLD);
drag(at(text.from[0], text.from[1]), at(text.to[0], text.to[1]));
host.input.type(text.words);
host.input.clickControl(TOOLBAR, SELECT);

host.user.saveAs(folder + '/drawn.png');
host.input.clickControl(TOOLBAR, FORMAT);
host.input.type('P');
host.input.key('Enter');
host.input.clickControl(TOOLBAR, SAVE_AS);
host.input.clickControl(TOOLBAR, FORMAT);
host.input.type('J');
host.input.key('Enter');
host.input.clickControl(TOOLBAR, FINISH);

var path = plugin.snapDeck().capture({ nodialog: true });
check(/\.JPG$/.test(path), 'a JPEG image: ' + path);
check(host.fs.exists(folder + '/drawn.png'), 'the PNG saved through the dialog');

console.log(JSON.stringify({
  pane: pane, jpeg: path, png: folder + '/drawn.png', screen: folder + '/screen.png',
  shapes: shapes.map(function (s) {
    return { name: s.name, colour: COLOURS[s.colour], width: WIDTHS[s.width], from: s.from, to: s.to };
  }).concat([{ name: 'text', colour: COLOURS[text.colour], from: text.from, to: text.to }])
}));
host.exit(0);
