// host.exit cannot be caught: the promise chain's catch, the try's catch
// and the finally below can reach nothing any more (the console, the
// plug-in, the host), and the run ends with the first exit's status.
async function main() {
  await null;
  host.exit(3);
}
main().catch(function (e) {
  console.error('caught: ' + e.message);
  host.exit(1);
});
try {
  Promise.resolve().then(function () {
    try { host.exit(4); } catch (e) { plugin.call(function () { console.log('plug-in reached'); }, 0); }
  });
} finally {
  console.log('the script itself goes on until host.exit');
}
