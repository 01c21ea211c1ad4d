// A page busy in its own code never returns to the main loop: the time
// limit still ends it, with status 2.
for (;;) {}
