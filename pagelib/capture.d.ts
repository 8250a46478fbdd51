// Typings for capture.js (pictures, movies and sounds, and the format data of media files). Reference it after
// zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="capture.d.ts" />

/** Why a capture or a format-data request failed. */
declare class CaptureError {
    constructor(code?: number);
    /** One of the CAPTURE_* numbers. */
    code: number;
    /** Something went wrong on the device: a file could not be written, recording failed. */
    static readonly CAPTURE_INTERNAL_ERR: 0;
    /** The recorder screen is up already. */
    static readonly CAPTURE_APPLICATION_BUSY: 1;
    /** The file's type cannot be told, or the path is not one of the app's files. */
    static readonly CAPTURE_INVALID_ARGUMENT: 2;
    /** The person cancelled, or closed the recorder without recording. */
    static readonly CAPTURE_NO_MEDIA_FILES: 3;
    /** No camera, no video recording or no sound recording on this device. */
    static readonly CAPTURE_NOT_SUPPORTED: 20;
}

/** Size, length and bit rate of a media file. */
declare class MediaFileData {
    constructor(codecs?: string | null, bitrate?: number, height?: number, width?: number, duration?: number);
    codecs: string | null;
    /** Bits per second of a sound; 0 when unknown. */
    bitrate: number;
    /** Pixels, for pictures and movies. */
    height: number;
    width: number;
    /** Seconds, for movies and sounds. */
    duration: number;
}

/** A captured file. */
declare class MediaFile {
    constructor(name?: string | null, fullPath?: string | null, type?: string | null,
        lastModifiedDate?: Date | null, size?: number);
    name: string | null;
    /** The file's absolute path on the device. */
    fullPath: string | null;
    /** Its MIME type; null when it cannot be told. */
    type: string | null;
    lastModifiedDate: Date | null;
    /** Bytes. */
    size: number;
    /**
     * Reads the file's format data; `fail` gets a CaptureError (CAPTURE_INVALID_ARGUMENT when the type cannot be
     * told or the file is not the app's). Throws a TypeError for a callback of the wrong kind.
     */
    getFormatData(success: (data: MediaFileData) => void, fail?: ((error: CaptureError) => void) | null): void;
    getFormatData(success?: null, fail?: null): Promise<MediaFileData>;
}

/** A capture mode the device supports. */
declare class ConfigurationData {
    constructor(type: string, height?: number, width?: number);
    type: string;
    height: number;
    width: number;
}

interface CaptureAudioOptionsLike {
    /** How many recordings, one after the other (default 1). */
    limit?: number;
    /** Seconds each recording may last; 0 or none: no limit. */
    duration?: number;
}

interface CaptureImageOptionsLike {
    /** How many pictures, one after the other (default 1). */
    limit?: number;
    /** One of supportedImageModes, or a MIME type: "image/png" gives PNG data, anything else JPEG. */
    mode?: ConfigurationData | string | null;
}

interface CaptureVideoOptionsLike {
    /** How many movies, one after the other (default 1). */
    limit?: number;
}

declare class CaptureAudioOptions implements CaptureAudioOptionsLike {
    limit: number;
    duration: number;
    mode: ConfigurationData | null;
}
declare class CaptureImageOptions implements CaptureImageOptionsLike {
    limit: number;
    mode: ConfigurationData | string | null;
}
declare class CaptureVideoOptions implements CaptureVideoOptionsLike {
    limit: number;
    duration: number;
    mode: ConfigurationData | null;
}

type CaptureSuccess = (mediaFiles: MediaFile[]) => void;
type CaptureFailure = (error: CaptureError) => void;

interface ZarvelCapture {
    readonly supportedAudioModes: ConfigurationData[];
    readonly supportedImageModes: ConfigurationData[];
    readonly supportedVideoModes: ConfigurationData[];

    /**
     * Shows the recorder screen: `success` gets the recording once the person taps Done. Throws a TypeError for an
     * option of the wrong kind.
     */
    captureAudio(success: CaptureSuccess | null | undefined, fail: CaptureFailure | null | undefined,
        options?: CaptureAudioOptionsLike | null): void;
    /** The same without callbacks: a Promise of the files, rejected with the CaptureError. */
    captureAudio(success?: null, fail?: null, options?: CaptureAudioOptionsLike | null): Promise<MediaFile[]>;
    captureAudio(options?: CaptureAudioOptionsLike | null): Promise<MediaFile[]>;

    /** Shows the camera: `success` gets the pictures (files named photo_NNN.jpg in the temporary folder). */
    captureImage(success: CaptureSuccess | null | undefined, fail: CaptureFailure | null | undefined,
        options?: CaptureImageOptionsLike | null): void;
    captureImage(success?: null, fail?: null, options?: CaptureImageOptionsLike | null): Promise<MediaFile[]>;
    captureImage(options?: CaptureImageOptionsLike | null): Promise<MediaFile[]>;

    /** Records a movie with the camera (a QuickTime movie in the temporary folder). */
    captureVideo(success: CaptureSuccess | null | undefined, fail: CaptureFailure | null | undefined,
        options?: CaptureVideoOptionsLike | null): void;
    captureVideo(success?: null, fail?: null, options?: CaptureVideoOptionsLike | null): Promise<MediaFile[]>;
    captureVideo(options?: CaptureVideoOptionsLike | null): Promise<MediaFile[]>;
}

interface ZarvelDevice {
    readonly capture: ZarvelCapture;
}

interface Navigator {
    readonly device: ZarvelDevice;
}
