// Script as page developers write it today runs as in a browser: block
// scope, arrow functions, classes with private fields, destructuring,
// spread, template literals, iterators, Map and Set, typed arrays,
// promises and async functions, with plug-in calls among them.
'use strict';
const check = (ok, what) => { if (!ok) throw new Error(`failed: ${what}`); };

class Counter {
  #count = 0;
  static of(...values) { const c = new Counter(); values.forEach((v) => c.add(v)); return c; }
  add(n = 1) { this.#count += n; return this; }
  get count() { return this.#count; }
}
check(Counter.of(1, 2, 3).count === 6, 'class with a private field');

const { a, b: [first, ...rest] } = { a: 1, b: [2, 3, 4] };
check(a === 1 && first === 2 && rest.join() === '3,4', 'destructuring');
check(`${a}+${first}` === '1+2', 'template literal');
check(new Map([[1, 'x']]).get(1) === 'x' && new Set([1, 1, 2]).size === 2, 'Map and Set');
check([...'abc'].reverse().join('') === 'cba', 'string iterator');
check(Object.entries({ x: 1 })[0].join('=') === 'x=1', 'Object.entries');
check((2n ** 64n).toString() === '18446744073709551616', 'BigInt');
check([1, [2, [3]]].flat(Infinity).length === 3 && [1, 2].at(-1) === 2, 'newer array methods');
check(plugin?.version === '1.2.3' && plugin.missing?.x === undefined, 'optional chaining on a plug-in object');

// Plug-in members take modern values and work as functions.
const { echo } = plugin;
check(echo(5) === 5, 'a plug-in method taken off its object');
check(plugin.add.call(null, 2, 3) === 5 && plugin.add.apply(null, [1, 1]) === 2, 'call and apply');
check(plugin.echo.bind(null, 'bound')() === 'bound', 'bind');
check(plugin.units('\u{1F600}') === 2, 'a code point beyond the BMP counts two units');
const bytes = new Uint8Array([1, 2, 3]);
check(plugin.keys(bytes).join() === '0,1,2', 'typed array members');
check(plugin.option(bytes, '2') === 3, 'typed array element by name');
check(JSON.stringify(Object.keys(plugin).slice(0, 2)) === '["echo","add"]', 'plug-in members listed');

const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 1));
async function main() {
  const values = await Promise.all([later(1), later(2), plugin.echo(3)]);
  check(values.join() === '1,2,3', 'Promise.all');
  const fromPlugin = await new Promise((resolve) => plugin.callLater(resolve, 'queued'));
  check(fromPlugin === 'queued', 'a promise resolved by a plug-in callback');
  for await (const v of [later('x')]) check(v === 'x', 'for await');
  console.log('modern ok');
  host.exit(0);
}
main().catch((e) => { console.error(e.message); host.exit(1); });
