// Start-up: once the host has made the page ready, say so (the harness times the process
// from its start to this line) and end the app half a second later, which gives the
// harness time to read the process's peak memory. In a plain web view without the host,
// "deviceready" never fires and the page only loads.
document.addEventListener('deviceready', function () {
    console.log('BENCH-READY');
    setTimeout(function () { Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]); }, 500);
});
