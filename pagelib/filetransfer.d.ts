// Typings for filetransfer.js (multipart upload and download). Reference it after zarvel.d.ts and file.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="file.d.ts" />
// /// <reference path="filetransfer.d.ts" />
/// <reference path="file.d.ts" />

/** Why a transfer failed, with its source and target (null where the request gave none). */
declare class FileTransferError {
    constructor(code: number | null, source?: string | null, target?: string | null);
    /** One of the constants below. */
    code: number | null;
    /** Upload refused before sending: the file path; upload connection failed: the server; download: the URL. */
    source: string | null;
    /** Upload refused before sending: the server; upload connection failed: the file path; download: the path. */
    target: string | null;

    /** Upload: the file path is not a file, cannot be read or lies outside the app's folders; download: storing failed. */
    static readonly FILE_NOT_FOUND_ERR: 1;
    /** Upload: the server URL cannot be parsed; download: nothing was fetched (refused host included) or stored. */
    static readonly INVALID_URL_ERR: 2;
    /** Upload: no answer from the server (refused connection, unknown host, time-out). */
    static readonly CONNECTION_ERR: 3;
    readonly FILE_NOT_FOUND_ERR: 1;
    readonly INVALID_URL_ERR: 2;
    readonly CONNECTION_ERR: 3;
}

/**
 * The form of an upload. A member left null or out is sent as the text "(null)". A params member "__cookie" becomes
 * the request's Cookie header; params members that are lists, objects or null are not sent; numbers and booleans
 * are sent as decimal text (true as 1).
 */
declare class FileUploadOptions {
    constructor(fileKey?: string | null, fileName?: string | null, mimeType?: string | null,
                params?: Record<string, unknown> | null);
    /** The form field name of the file part. */
    fileKey: string | null;
    /** The file name sent in the file part. */
    fileName: string | null;
    /** The content type of the file part. */
    mimeType: string | null;
    params: Record<string, unknown> | null;
}

/** What an upload's server answered; any HTTP status counts as an answer. */
declare class FileUploadResult {
    constructor(bytesSent?: number | null, responseCode?: number | null, response?: string | null);
    /** The request body bytes sent: the whole multipart form, not only the file. */
    bytesSent: number | null;
    /** Always null: the status is not reported. */
    responseCode: number | null;
    /** The response body as text; null when it was not UTF-8. */
    response: string | null;
}

type ZarvelFileUploadOptionsLike = Partial<Pick<FileUploadOptions, 'fileKey' | 'fileName' | 'mimeType' | 'params'>>;

declare class FileTransfer {
    constructor();
    /**
     * Posts the file (a full path, a file URL, or an entry) to `server` as a multipart form. Returns at once.
     */
    /** Without callbacks: a Promise of the FileUploadResult, rejected with the FileTransferError. */
    upload(
        filePath: string | { fullPath: string },
        server: string,
        success: null | undefined,
        fail: null | undefined,
        options?: FileUploadOptions | ZarvelFileUploadOptionsLike | null,
    ): Promise<FileUploadResult>;
    upload(filePath: string | { fullPath: string }, server: string): Promise<FileUploadResult>;
    upload(
        filePath: string | { fullPath: string },
        server: string,
        success?: ((result: FileUploadResult) => void) | null,
        fail?: ((error: FileTransferError) => void) | null,
        options?: FileUploadOptions | ZarvelFileUploadOptionsLike | null,
    ): void;
    /** Stores the content of `source` at the full path `target`, making its folders; answers the new FileEntry. */
    download(source: string, target: string | { fullPath: string }): Promise<FileEntry>;
    download(
        source: string,
        target: string | { fullPath: string },
        success?: ((entry: FileEntry) => void) | null,
        fail?: ((error: FileTransferError) => void) | null,
    ): void;
}

interface ZarvelFileTransferCasts {
    /** Run by the native side on an upload's result before the success callback gets it. */
    _castUploadResult(result: { message: unknown }): { message: FileUploadResult };
}

interface Navigator {
    readonly fileTransfer: ZarvelFileTransferCasts;
}
