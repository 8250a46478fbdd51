// Leaves for the second page with answers still to come: some written later from timers,
// some in the pass of a command posted in the same turn as the navigation.
document.addEventListener('deviceready', function () {
    // Answers that arrive before the page is gone are its own; none may run once it is.
    var left = false;
    window.addEventListener('pagehide', function () { left = true; });
    function stale(message) {
        if (left)
            console.log('E2E FAIL a callback of the first page ran after it was left: ' + JSON.stringify(message));
    }
    for (var i = 0; i < 10; i++)
        Zarvel.exec(stale, stale, 'com.zarvel.app', 'echo', ['first', i], { later: 100 + 40 * i, repeat: 2 });
    console.log('E2E leaving the first page');
    Zarvel.exec(stale, stale, 'com.zarvel.app', 'echo', ['first', 'now'], { repeat: 3, events: 1 });
    window.location.href = 'second.html';
});
