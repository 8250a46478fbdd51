// Typings for media.js (audio playback and recording). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="media.d.ts" />

// Failures reach the page as MediaError objects: the DOM's type (code, message) describes them, with the codes
// 1 (the resource cannot be used or recording cannot start), 3 (playing or recording ended unsuccessfully) and
// 4 (the sound cannot be prepared or played). media.js replaces the global MediaError with one that can be made
// (new MediaError(code, message)), with the same constants.

interface ZarvelMediaPlayOptions {
    /** Passes to play: 1 (the default) plays once, 2 twice, 0 repeats without end. */
    numberOfLoops?: number;
}

/**
 * One sound of the page, to play or to record into. `src` is a file of the app's www folder, a
 * "documents://" path, a full path inside the app's folders, or an http:// address on a whitelisted host.
 * Calls return at once; changes come back through the callbacks.
 */
declare class Media {
    /**
     * @param successCallback called when the sound or the recording has stopped
     * @param errorCallback called with a MediaError on failure
     * @param statusCallback called with the new state (Media.MEDIA_STARTING ... MEDIA_STOPPED) on every change
     * @throws TypeError when src is not a non-empty string or a callback is not a function
     */
    constructor(
        src: string,
        successCallback?: (() => void) | null,
        errorCallback?: ((error: MediaError) => void) | null,
        statusCallback?: ((state: number) => void) | null,
    );
    /** The media id the native side knows this object by. */
    readonly id: string;
    readonly src: string;

    /** Reads the sound ahead of playing it; answers "OK" (a Promise when no callback is given). */
    prepare(): Promise<string>;
    prepare(success: ((message: string) => void) | null, fail?: ((error: unknown) => void) | null): void;
    /** Plays from the current position (from the start while already playing). @throws TypeError on bad loops */
    play(options?: ZarvelMediaPlayOptions): void;
    pause(): void;
    /** Stops and goes back to the start. */
    stop(): void;
    /** Moves to the position in milliseconds (0 does nothing). @throws TypeError when not a number ≥ 0 */
    seekTo(milliseconds: number): void;
    /** Seconds from the start while playing, -1 otherwise (a Promise when no callback is given). */
    getCurrentPosition(): Promise<number>;
    getCurrentPosition(success: ((seconds: number) => void) | null, fail?: ((error: unknown) => void) | null): void;
    /** Seconds, or -1 until the sound has started playing once. */
    getDuration(): number;
    /** Records into src, a file that exists in the documents or temporary folder (.wav, .ogg, .opus, .flac, .mp3, .m4a). */
    startRecord(): void;
    stopRecord(): void;
    /** Lets the native side forget the sound; the object hears nothing more. */
    release(): void;

    static readonly MEDIA_STATE: 1;
    static readonly MEDIA_DURATION: 2;
    static readonly MEDIA_POSITION: 3;
    static readonly MEDIA_ERROR: 9;
    static readonly MEDIA_NONE: 0;
    static readonly MEDIA_STARTING: 1;
    static readonly MEDIA_RUNNING: 2;
    static readonly MEDIA_PAUSED: 3;
    static readonly MEDIA_STOPPED: 4;
    static readonly MEDIA_MSG: readonly string[];
}

interface ZarvelMedia {
    /** Called by the native side: 1 state, 2 duration (s), 3 position (s), 9 error ({code, message}). */
    onStatus(mediaId: string, messageType: number, value: unknown): void;
}

interface ZarvelStatic {
    readonly Media: ZarvelMedia;
}
