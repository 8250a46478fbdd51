// Typings for zarvel.js, the page side of the Zarvel bridge. The library is a plain script that defines
// globals, so this is a global declaration file: reference it (/// <reference path="zarvel.d.ts" />) or list it
// in tsconfig "files"; there is nothing to import.

/** What the native side hands to Zarvel.callbackSuccess / Zarvel.callbackError. */
interface ZarvelPluginResult<T = unknown> {
    /** A command status, 0 to 9 (1 is OK). Plugins may answer failures with 1 through the error dispatcher. */
    status: number;
    /** The payload; it is what the app's callback receives. */
    message: T;
    /** True when the plugin will answer this callback id again (watches); the callbacks stay registered. */
    keepCallback: boolean;
}

/** The device description the native side writes on every page load. */
interface ZarvelDeviceInfo {
    platform?: string;
    version?: string;
    uuid?: string;
    name?: string;
    /** The framework version, e.g. "1.4.1". */
    zar?: string;
    /** Present only when the connection service is available; `type` only when it is known. */
    connection?: { type?: string };
    [key: string]: unknown;
}

interface ZarvelStatic {
    /**
     * Queues one command for the plugin serving `service` and signals the native side.
     *
     * The command text is JSON.stringify({className: service, methodName: action,
     * arguments: [callbackId, ...args], options: options ?? null}). When `success` or `fail` is a function, the
     * pair is registered under the callback id until an answer without keepCallback arrives.
     *
     * @returns the callback id the command carries (useful to tell watches apart).
     * @throws TypeError when service or action is empty, args is not an array, or the arguments cannot be
     *   written as JSON; nothing is queued then.
     */
    exec(
        success: ((message: any) => void) | null | undefined,
        fail: ((message: any) => void) | null | undefined,
        service: string,
        action: string,
        args?: unknown[] | null,
        options?: object | null
    ): string;

    /** Called by the native side: the JSON text of the array of queued command texts; empties the queue ("[]" when empty). */
    getAndClearQueuedCommands(): string;

    /** Assigned by the native side while it drains the queue; exec does not signal while it is true. */
    commandQueueFlushing: boolean;

    /** Called by the native side: hands result.message to the success callback registered under callbackId. */
    callbackSuccess(callbackId: string, result: ZarvelPluginResult): void;

    /** Called by the native side: hands result.message to the fail callback registered under callbackId. */
    callbackError(callbackId: string, result: ZarvelPluginResult): void;

    /** Dispatches an Event named `name` on document; own fields of `data` not already on the event are copied onto it. */
    fireDocumentEvent(name: string, data?: object): void;

    /** Dispatches an Event named `name` on `target` (window by default), copying `data` as fireDocumentEvent does. */
    fireEvent(name: string, target?: EventTarget | null, data?: object): void;

    /**
     * The page library's version. The shell's own is DeviceInfo.zar; when they differ the library warns in the
     * console at "deviceready".
     */
    readonly version: string;

    /** Per-launch key assigned by the native side on page load; null until then. */
    sessionKey: string | null;

    /** True once the native side has written DeviceInfo (or onNativeReady was called). */
    nativeReady: boolean;

    /**
     * Runs the constructors added so far, then fires "deviceready" on document; later calls do nothing.
     * It runs by itself shortly after the native side's page-load script assigns DeviceInfo, so a host needs no
     * extra statement; an embedding host that never writes DeviceInfo may call it directly.
     */
    onNativeReady(): void;

    /**
     * Settles when "deviceready" fires, with DeviceInfo; awaiting it after that resolves at once. It never
     * rejects: a page that runs without the native side keeps waiting.
     */
    readonly ready: Promise<ZarvelDeviceInfo>;

    /**
     * The shared rule of the page APIs that take callbacks: when `success` or `fail` is a function, calls
     * `start(success, fail)` and returns what it returns (the callback form, unchanged); with neither, returns
     * a Promise settled by the callbacks `start` receives, rejected with what a fail callback would get.
     */
    promised<T, R = unknown>(
        success: ((value: T) => void) | null | undefined,
        fail: ((reason: any) => void) | null | undefined,
        start: (success: ((value: T) => void) | null, fail: ((reason: any) => void) | null) => R
    ): R | Promise<T>;

    /** Runs `fn` when the native side is ready, before "deviceready"; at once when it already is. */
    addConstructor(fn: () => void): void;

    /**
     * Installs a feature API at a dotted path from the global object (e.g. "navigator.device.capture",
     * "Zarvel.Media"), creating missing objects on the way and shadowing getter-only members such as
     * navigator.geolocation. The factory receives Zarvel; its result is installed and returned.
     */
    define<T>(path: string, factory: (zarvel: ZarvelStatic) => T): T;

    /** Feature APIs installed with define("Zarvel.Name", ...). */
    [feature: string]: unknown;
}

declare var Zarvel: ZarvelStatic;
/** Written by the native side on every page load; an empty object until then. */
declare var DeviceInfo: ZarvelDeviceInfo;
/** The optional "Settings" property list of the bundle, as JSON; undefined when the bundle has none. */
declare var Settings: unknown;
/** The URL the application was launched to open; undefined for a normal launch. */
declare var invokeString: string | undefined;

interface Window {
    Zarvel: ZarvelStatic;
    DeviceInfo: ZarvelDeviceInfo;
    Settings: unknown;
    invokeString: string | undefined;
    /**
     * Defined by the page when it wants the URLs the app is opened with while it runs (a link of one of its
     * URL schemes, `zarvel run BUNDLE URL`); the launch URL itself is `invokeString`. May be absent.
     */
    handleOpenURL?: (url: string) => void;
    /**
     * Defined by the page to allow or refuse turning to an orientation (0, 90, -90 or 180 degrees) the bundle
     * supports; absent, every supported orientation is allowed.
     */
    shouldRotateToOrientation?: (angle: number) => boolean;
}

interface DocumentEventMap {
    /**
     * Fired once per page after the native side has written DeviceInfo. Sticky: a listener added after that
     * is called once, in a task of its own.
     */
    deviceready: Event;
    /** Application lifecycle: resign and pause when leaving, resume and active when coming back. */
    resign: Event;
    pause: Event;
    resume: Event;
    active: Event;
    /** Network reachability. */
    online: Event;
    offline: Event;
}
