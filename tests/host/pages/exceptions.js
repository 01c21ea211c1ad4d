// A member's exception reaches the page with its text; wrong arguments are
// refused before the member runs; a throwing page callback fails the call.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var caught = null;
try { plugin.fail('no such file'); } catch (e) { caught = e; }
check(caught instanceof Error && caught.message === 'no such file', 'member exception text: ' + caught);

caught = null;
try { plugin.add(1); } catch (e) { caught = e; }
check(caught !== null, 'wrong argument count throws');

caught = null;
try { plugin.add('x', 2); } catch (e) { caught = e; }
check(caught !== null, 'failed conversion throws');

caught = null;
try { plugin.call(function () { throw new Error('page side'); }, 1); } catch (e) { caught = e; }
check(caught !== null, 'a page callback that throws fails the member');
console.log('exceptions ok');
