// The launch cover with "AutoHideSplashScreen" false. The pictures are judged outside the
// page (check-splash-pictures.py): the shell takes them when the page logs the
// "E2E SCREENSHOT" lines.
'use strict';

function afterPaint(then) {
    requestAnimationFrame(function () { setTimeout(then, 100); });
}

E2E.check('the splash stays after load until the page hides it', function (t) {
    afterPaint(function () {
        // The console line and the hide travel in one flush, in this order: the first
        // picture is taken before the cover is hidden.
        console.log('E2E SCREENSHOT splash-shown');
        Zarvel.exec(null, null, 'com.zarvel.splashscreen', 'hide', []);
        afterPaint(function () {
            console.log('E2E SCREENSHOT splash-hidden');
            t.pass();
        });
    });
});
