// Typings for notification.js (native dialogs and vibration). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="notification.d.ts" />

interface ZarvelNotification {
    /**
     * Shows a native dialog with one button (default "OK") under the title (default "Alert") and calls
     * `callback` when it is pressed. Returns at once. Throws a TypeError when the button name holds a comma.
     */
    alert(message: string, callback: () => void, title?: string | null, buttonName?: string | null): void;
    /** Without a callback: a Promise that resolves when the button is pressed. */
    alert(message: string, callback?: null, title?: string | null, buttonName?: string | null): Promise<void>;
    /**
     * Shows a native dialog with one button per label (default "OK,Cancel"; a string is split at every comma,
     * spaces kept) and calls `callback` with the pressed button's number, counting from 1. Returns at once.
     */
    confirm(
        message: string,
        callback: (buttonNumber: number) => void,
        title?: string | null,
        buttonLabels?: string | string[] | null,
    ): void;
    /** Without a callback: a Promise of the pressed button's number. */
    confirm(message: string, callback?: null, title?: string | null, buttonLabels?: string | string[] | null): Promise<number>;
    /** Vibrates for about `ms` milliseconds (the device's short vibration without it); no answer. */
    vibrate(ms?: number): void;
}

interface Navigator {
    readonly notification: ZarvelNotification;
}
