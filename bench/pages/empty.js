// Nothing: what the page host costs to start, load the plug-in and end.
