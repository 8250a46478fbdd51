// The page changes what it shows and logs a line in the same turn: the picture taken on that
// line must show the change (check-next-frame-picture.py judges its pixels).
document.addEventListener('deviceready', function () {
    requestAnimationFrame(function () {
        setTimeout(function () {
            document.body.style.background = 'rgb(200, 30, 30)';
            console.log('E2E SCREENSHOT changed');
            setTimeout(function () {
                console.log('E2E DONE failures=0');
                Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
            }, 0);
        }, 300);
    });
});
