// Typings for splashscreen.js (the launch cover). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="splashscreen.d.ts" />

interface ZarvelSplashScreen {
    /** Covers the window with the launch picture again. Returns at once. */
    show(): void;
    /** Takes the launch cover away (needed when Zarvel.plist sets "AutoHideSplashScreen" to false). */
    hide(): void;
}

interface Navigator {
    readonly splashscreen: ZarvelSplashScreen;
}
