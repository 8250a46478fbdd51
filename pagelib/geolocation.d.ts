// Typings for geolocation.js (position and compass). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="geolocation.d.ts" />

/** A position failure. The native side's refusals (location services off, app not authorized) arrive as
 * PERMISSION_DENIED, every other failure as POSITION_UNAVAILABLE; TIMEOUT comes from the options' timeout. */
declare class ZarvelPositionError {
    static readonly PERMISSION_DENIED: 1;
    static readonly POSITION_UNAVAILABLE: 2;
    static readonly TIMEOUT: 3;
    readonly PERMISSION_DENIED: 1;
    readonly POSITION_UNAVAILABLE: 2;
    readonly TIMEOUT: 3;
    constructor(code: 1 | 2 | 3, message?: string);
    code: 1 | 2 | 3;
    /** The platform's own words (or "Timeout expired"). */
    message: string;
}

/** What the device knows of its position; null where it does not know. */
declare class ZarvelCoordinates {
    constructor(latitude: number, longitude: number, altitude: number | null, accuracy: number | null,
                altitudeAccuracy: number | null, heading: number | null, speed: number | null);
    /** Degrees. */
    latitude: number;
    longitude: number;
    /** Metres; null when its accuracy is not known. */
    altitude: number | null;
    /** Metres (radius). */
    accuracy: number | null;
    altitudeAccuracy: number | null;
    /** Course over ground in degrees from north. */
    heading: number | null;
    /** Metres per second. */
    speed: number | null;
}

declare class ZarvelPosition {
    constructor(coords: ZarvelCoordinates, timestamp: number);
    coords: ZarvelCoordinates;
    /** Milliseconds since 1970 when the fix was taken. */
    timestamp: number;
}

interface ZarvelPositionOptions {
    /** Ask for the best accuracy the device has (otherwise the device's default, which on Linux is the best too). */
    enableHighAccuracy?: boolean;
    /** Milliseconds to wait for a position before failing with TIMEOUT (default: no limit). For a watch it
     * covers the first position. */
    timeout?: number;
    /** Accept the last position received when it is at most this many milliseconds old (default 0). */
    maximumAge?: number;
}

type ZarvelPositionCallback = (position: ZarvelPosition) => void;
type ZarvelPositionErrorCallback = (error: ZarvelPositionError) => void;

/** navigator.geolocation as geolocation.js defines it. The browser's own interface is extended, not replaced:
 * these overloads come first, so calls type-check against what this library does (string watch ids, the
 * Promise form, Zarvel's Position). */
interface Geolocation {
    /** The next position (or a young enough cached one), once. Without a success function it returns a
     * Promise that rejects with a ZarvelPositionError. */
    getCurrentPosition(options?: ZarvelPositionOptions): Promise<ZarvelPosition>;
    getCurrentPosition(success: ZarvelPositionCallback, error?: ZarvelPositionErrorCallback | null,
                       options?: ZarvelPositionOptions): void;
    /** Every position until clearWatch; errors reach `error` and the watch goes on. Returns the watch id.
     * @throws TypeError without a success function. */
    watchPosition(success: ZarvelPositionCallback, error?: ZarvelPositionErrorCallback | null,
                  options?: ZarvelPositionOptions): string;
    clearWatch(watchId: string): void;
    /** The last position received, or null. */
    readonly lastPosition: ZarvelPosition | null;
    /** Called by the native side with each fix (a JavaScript object literal of the native position). */
    setLocation(position: { timestamp: number; coords: Record<string, number> }): void;
    /** Called by the native side when location fails or is refused. */
    setError(error: { code: number; message: string }): void;
}

/** One compass reading. */
interface ZarvelHeading {
    /** Milliseconds since 1970. */
    timestamp: number;
    /** Degrees from magnetic north. */
    magneticHeading: number;
    /** Degrees from true north; null unless location updates run and the device can tell. */
    trueHeading: number | null;
    /** Degrees; null when the device cannot tell. */
    headingAccuracy: number | null;
}

declare class ZarvelCompassError {
    static readonly COMPASS_INTERNAL_ERR: 0;
    static readonly COMPASS_NOT_SUPPORTED: 20;
    constructor(code: number);
    /** 0: the compass failed (now or before); 20: the device has no compass. */
    code: number;
}

interface ZarvelHeadingOptions {
    /** Degrees the heading must turn before the watch hears of it again (default 0: every reading). */
    filter?: number;
}

interface ZarvelCompass {
    /** The next reading, once. Without a success function it returns a Promise that rejects with a
     * ZarvelCompassError. */
    getCurrentHeading(): Promise<ZarvelHeading>;
    getCurrentHeading(success: (heading: ZarvelHeading) => void,
                      error?: ((error: ZarvelCompassError) => void) | null): void;
    /** Every reading that turned at least options.filter degrees; returns the id for clearWatch. A watch that
     * hears an error goes on when the compass comes back. @throws TypeError without a success function. */
    watchHeading(success: (heading: ZarvelHeading) => void, error?: ((error: ZarvelCompassError) => void) | null,
                 options?: ZarvelHeadingOptions): string;
    clearWatch(watchId: string): void;
}

interface Navigator {
    compass: ZarvelCompass;
}

declare var PositionError: typeof ZarvelPositionError;
declare var Coordinates: typeof ZarvelCoordinates;
declare var Position: typeof ZarvelPosition;
declare var CompassError: typeof ZarvelCompassError;
