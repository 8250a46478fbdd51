// Typings for camera.js (pictures from the camera, the photo library or the album). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="camera.d.ts" />

declare namespace Camera {
    /** How the picture comes back: Base64 text, or the file URL of a copy in the temporary folder. */
    const DestinationType: { readonly DATA_URL: 0; readonly FILE_URI: 1 };
    /** Where the picture comes from. */
    const PictureSourceType: { readonly PHOTOLIBRARY: 0; readonly CAMERA: 1; readonly SAVEDPHOTOALBUM: 2 };
    /** How the picture is encoded. */
    const EncodingType: { readonly JPEG: 0; readonly PNG: 1 };
    /** What the library and the album offer (the camera takes pictures only). */
    const MediaType: { readonly PICTURE: 0; readonly VIDEO: 1; readonly ALLMEDIA: 2 };
}

interface CameraOptions {
    /** JPEG quality in percent, 0..100 (default 100). */
    quality?: number;
    /** Camera.DestinationType (default FILE_URI). */
    destinationType?: number;
    /** Camera.PictureSourceType (default CAMERA). */
    sourceType?: number;
    /** A square crop step before the picture is used. */
    allowEdit?: boolean;
    /** Camera.EncodingType (default JPEG). */
    encodingType?: number;
    /** With targetHeight: scale the picture to fill this size and crop it to it. */
    targetWidth?: number;
    /** With targetWidth. */
    targetHeight?: number;
    /** Camera.MediaType, for the library and the album (default PICTURE). */
    mediaType?: number;
    /** Turn the picture upright by its orientation tag. */
    correctOrientation?: boolean;
    /** Also keep the picture in the user's pictures folder. */
    saveToPhotoAlbum?: boolean;
}

interface ZarvelCamera {
    /**
     * Shows the picker and calls `success` with the Base64 text of the picture (DATA_URL), the file URL of its copy
     * (FILE_URI) or a picked movie's URL; `fail` gets "no image selected", "no camera available" or the reason the
     * picture could not be read or written. Throws a TypeError for an option of the wrong kind.
     */
    getPicture(
        success: ((value: string) => void) | null | undefined,
        fail: ((message: string) => void) | null | undefined,
        options?: CameraOptions | null,
    ): void;
    /** The same without callbacks: a Promise of the value, rejected with the message `fail` would have received. */
    getPicture(success?: null, fail?: null, options?: CameraOptions | null): Promise<string>;
    getPicture(options?: CameraOptions | null): Promise<string>;
}

interface Navigator {
    readonly camera: ZarvelCamera;
}
