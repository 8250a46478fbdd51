// Typings for device.js (battery, network connection, accelerometer). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="device.d.ts" />

/** The fields every battery event carries. */
interface ZarvelBatteryEvent extends Event {
    /** The charge in percent (computed in single precision on the native side), or null when unknown. */
    readonly level: number | null;
    /** True while the charger is connected (charging or full). */
    readonly isPlugged: boolean;
}

interface ZarvelBattery {
    /** Percent at or below which an unplugged battery fires "batterylow" once (default 20). */
    lowLevel: number;
    /** Percent at or below which an unplugged battery fires "batterycritical" once (default 5). */
    criticalLevel: number;
    /** The last level received; null before the first status of a monitoring session or when unknown. */
    readonly level: number | null;
    /** The last plug state received; null before the first status of a monitoring session. */
    readonly isPlugged: boolean | null;
}

/** The W3C Network Information connection types. This shell reports "wifi" (also for wired), "2g" (any
 * cellular connection), "none" and "unknown". */
interface ZarvelConnectionTypes {
    readonly UNKNOWN: 'unknown';
    readonly ETHERNET: 'ethernet';
    readonly WIFI: 'wifi';
    readonly CELL_2G: '2g';
    readonly CELL_3G: '3g';
    readonly CELL_4G: '4g';
    readonly NONE: 'none';
}

type ZarvelConnectionType = ZarvelConnectionTypes[keyof ZarvelConnectionTypes];

interface ZarvelNetwork {
    connection: {
        /** From DeviceInfo at page load, then written by the native side on each change ("online"/"offline"
         * on document follow). */
        readonly type: ZarvelConnectionType;
    };
}

/** One accelerometer sample: acceleration along each axis in g, gravity included. */
interface ZarvelAcceleration {
    x: number;
    y: number;
    z: number;
    /** Milliseconds since 1970 when the page received the sample. */
    timestamp: number;
}

interface ZarvelAccelerometerOptions {
    /** Milliseconds between samples (default 100). The native stream runs between 40 and 1000 ms; slower
     * watches get the samples nearest their own pace. */
    frequency?: number;
}

interface ZarvelAccelerometer {
    /** Without callbacks: a Promise of the next sample. */
    getCurrentAcceleration(success?: null, error?: null, options?: ZarvelAccelerometerOptions): Promise<ZarvelAcceleration>;
    /** The next sample, once. A device without an accelerometer delivers none. @throws TypeError with an error
     * function but no success function. */
    getCurrentAcceleration(success: (acceleration: ZarvelAcceleration) => void, error?: ((error: unknown) => void) | null,
                           options?: ZarvelAccelerometerOptions): void;
    /** Every sample at about options.frequency; returns the id for clearWatch. @throws TypeError without a
     * success function. */
    watchAcceleration(success: (acceleration: ZarvelAcceleration) => void, error?: ((error: unknown) => void) | null,
                      options?: ZarvelAccelerometerOptions): string;
    clearWatch(watchId: string): void;
    /** Called by the native side with each sample of the stream. */
    _onAccelUpdate(x: number, y: number, z: number): void;
}

interface Navigator {
    battery: ZarvelBattery;
    network: ZarvelNetwork;
    accelerometer: ZarvelAccelerometer;
}

declare var Connection: ZarvelConnectionTypes;

interface WindowEventMap {
    /** The level or the plug state changed (monitoring runs while any battery listener is registered). */
    batterystatus: ZarvelBatteryEvent;
    batterylow: ZarvelBatteryEvent;
    batterycritical: ZarvelBatteryEvent;
}
