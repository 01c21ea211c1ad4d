// The root object as the page sees it: members in registration order,
// properties, a write to a read-only property ignored, methods by name.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var names = Object.keys(plugin);
check(names.join(',') === 'echo,add,fail,call,callLater,fire,child,list,keys,option,wide,units,fetch,post,' +
      'version,value,browser,path,initializations', 'member order: ' + names.join(','));
check(plugin.version === '1.2.3', 'version');
plugin.version = 'changed';
check(plugin.version === '1.2.3', 'a write to a read-only property is ignored');
plugin.value = 42;
check(plugin.value === 42, 'read-write property');
check(plugin.add(2, 3.5) === 5.5, 'add');
check(typeof plugin.echo === 'function', 'a method reads as a function');
check('version' in plugin && !('nothing' in plugin), 'in');
check(plugin.nothing === undefined, 'missing member');
check(plugin.browser === 'NPAPI', 'browser string: ' + plugin.browser);
check(/npQVSamplePlugin\.so$/.test(plugin.path), 'plug-in path from its own library: ' + plugin.path);
check(plugin.initializations === 10, 'one global initialisation: ' + plugin.initializations);
check(plugin.child(1) === plugin.child(3) || plugin.child(1).n === 1, 'child object');
check(plugin.child(2).n === 2, 'child property');
console.log('members ok');
