/*
 * splashscreen.js: the launch cover from the page. Load it after zarvel.js:
 *
 *     <script src="zarvel.js"></script>
 *     <script src="splashscreen.js"></script>
 *
 * The shell covers the window with the bundle's launch picture (Default.png and its orientation variants) until
 * the start page has loaded. With "AutoHideSplashScreen" false in Zarvel.plist the cover stays until the page
 * calls navigator.splashscreen.hide(), so an app can keep it up while it fetches its first data.
 * navigator.splashscreen.show() puts it back. Both return at once; the plugin is "com.zarvel.splashscreen".
 */
(function (root) {
    'use strict';

    var Zarvel = root.Zarvel;
    if (!Zarvel)
        throw new Error('splashscreen.js needs zarvel.js, loaded before it');

    var SERVICE = 'com.zarvel.splashscreen';

    Zarvel.define('navigator.splashscreen', function () {
        return {
            show: function () { Zarvel.exec(null, null, SERVICE, 'show', []); },
            hide: function () { Zarvel.exec(null, null, SERVICE, 'hide', []); }
        };
    });
})(typeof window !== 'undefined' ? window : globalThis);
