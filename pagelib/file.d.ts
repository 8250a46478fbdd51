// Typings for file.js, the page's file system (W3C File API: Directories and System; Writer). Like zarvel.d.ts
// this is a global declaration file: reference both (/// <reference path="zarvel.d.ts" /> and file.d.ts).
/// <reference path="zarvel.d.ts" />

/** The error codes of the W3C FileError interface; fail callbacks receive a FileError. */
declare class FileError {
    constructor(code: number);
    /** One of the constants below. */
    code: number;

    static readonly NOT_FOUND_ERR: 1;
    static readonly SECURITY_ERR: 2;
    static readonly ABORT_ERR: 3;
    static readonly NOT_READABLE_ERR: 4;
    static readonly ENCODING_ERR: 5;
    static readonly NO_MODIFICATION_ALLOWED_ERR: 6;
    static readonly INVALID_STATE_ERR: 7;
    static readonly SYNTAX_ERR: 8;
    static readonly INVALID_MODIFICATION_ERR: 9;
    static readonly QUOTA_EXCEEDED_ERR: 10;
    static readonly TYPE_MISMATCH_ERR: 11;
    static readonly PATH_EXISTS_ERR: 12;
    readonly NOT_FOUND_ERR: 1;
    readonly SECURITY_ERR: 2;
    readonly ABORT_ERR: 3;
    readonly NOT_READABLE_ERR: 4;
    readonly ENCODING_ERR: 5;
    readonly NO_MODIFICATION_ALLOWED_ERR: 6;
    readonly INVALID_STATE_ERR: 7;
    readonly SYNTAX_ERR: 8;
    readonly INVALID_MODIFICATION_ERR: 9;
    readonly QUOTA_EXCEEDED_ERR: 10;
    readonly TYPE_MISMATCH_ERR: 11;
    readonly PATH_EXISTS_ERR: 12;
}

type ZarvelFileErrorCallback = (error: FileError) => void;

/** One of the two file systems: "temporary" or "persistent". */
interface ZarvelFileSystem {
    name: string;
    root: DirectoryEntry;
}

/** A File as this library describes a file system's file (the browser's File is left as it is). */
interface ZarvelFile {
    name: string;
    /** The full device path. */
    fullPath: string;
    /** Always the empty text. */
    type: string;
    lastModifiedDate: Date;
    /** In bytes. */
    size: number;
}

declare class Metadata {
    constructor(modificationTime: Date);
    modificationTime: Date;
}

/** Lookup flags: create the item when missing; with exclusive, fail when it exists. */
interface ZarvelFlags {
    create?: boolean;
    exclusive?: boolean;
}

declare abstract class Entry {
    readonly isFile: boolean;
    readonly isDirectory: boolean;
    readonly name: string;
    /** The item's full path on the device; every call hands it back to the native side. */
    readonly fullPath: string;
    /** The file system whose root holds this entry, among those requested so far; null when none does. */
    readonly filesystem: ZarvelFileSystem | null;

    // Each operation called without callbacks answers a Promise of what the success callback would get,
    // rejected with the FileError the fail callback would get.
    getMetadata(): Promise<Metadata>;
    getMetadata(success: (metadata: Metadata) => void, fail?: ZarvelFileErrorCallback | null): void;
    getParent(): Promise<DirectoryEntry>;
    getParent(success: (parent: DirectoryEntry) => void, fail?: ZarvelFileErrorCallback | null): void;
    /** Moves the item into `parent`, under `newName` or its own name; a file or an empty folder there is replaced. */
    moveTo(parent: DirectoryEntry, newName?: string | null, success?: (entry: Entry) => void,
           fail?: ZarvelFileErrorCallback | null): void;
    /** Copies the item into `parent`, under `newName` or its own name; a copy never replaces anything. */
    copyTo(parent: DirectoryEntry, newName?: string | null, success?: (entry: Entry) => void,
           fail?: ZarvelFileErrorCallback | null): void;
    /** Removes a file or an empty folder. */
    remove(): Promise<void>;
    remove(success?: () => void, fail?: ZarvelFileErrorCallback | null): void;
    /** "file://" followed by the full path, URI-encoded. */
    toURI(): string;
    toURL(): string;
}

declare class DirectoryEntry extends Entry {
    constructor(name: string, fullPath: string, filesystem?: ZarvelFileSystem | null);
    readonly isFile: false;
    readonly isDirectory: true;
    createReader(): DirectoryReader;
    /** `path` is relative to this folder, or a full path below it. */
    getFile(path: string, options?: ZarvelFlags | null): Promise<FileEntry>;
    getFile(path: string, options: ZarvelFlags | null, success?: (entry: FileEntry) => void,
            fail?: ZarvelFileErrorCallback | null): void;
    getDirectory(path: string, options?: ZarvelFlags | null): Promise<DirectoryEntry>;
    getDirectory(path: string, options: ZarvelFlags | null, success?: (entry: DirectoryEntry) => void,
                 fail?: ZarvelFileErrorCallback | null): void;
    /** Removes the folder with everything below it. */
    removeRecursively(): Promise<void>;
    removeRecursively(success?: () => void, fail?: ZarvelFileErrorCallback | null): void;
}

declare class FileEntry extends Entry {
    constructor(name: string, fullPath: string, filesystem?: ZarvelFileSystem | null);
    readonly isFile: true;
    readonly isDirectory: false;
    file(): Promise<ZarvelFile>;
    file(success: (file: ZarvelFile) => void, fail?: ZarvelFileErrorCallback | null): void;
    createWriter(): Promise<FileWriter>;
    createWriter(success: (writer: FileWriter) => void, fail?: ZarvelFileErrorCallback | null): void;
}

declare class DirectoryReader {
    constructor(fullPath: string);
    /** Every item directly inside the folder, in the file system's order. */
    readEntries(success: (entries: Array<FileEntry | DirectoryEntry>) => void,
                fail?: ZarvelFileErrorCallback | null): void;
}

/** The events of readers and writers: { type, target }. */
interface ZarvelFileEvent<T> {
    type: string;
    target: T;
    currentTarget: T;
}

/**
 * file.js replaces the browser's FileReader with one that also reads the file system's files (a ZarvelFile, a
 * FileEntry or a full path); real Blobs still go to the browser's reader.
 */
interface FileReader {
    /** The native side sends text URL percent-escaped; a file that is not UTF-8 text fails with ENCODING_ERR. */
    readAsText(file: ZarvelFile | FileEntry | string, encoding?: string): void;
    readAsDataURL(file: ZarvelFile | FileEntry | string): void;
}

declare class FileWriter {
    constructor(file: ZarvelFile | { fullPath: string; size?: number });
    static readonly INIT: 0;
    static readonly WRITING: 1;
    static readonly DONE: 2;
    readonly INIT: 0;
    readonly WRITING: 1;
    readonly DONE: 2;

    readonly fileName: string;
    /** The file's length as far as this writer knows. */
    length: number;
    /** Where the next write goes. */
    position: number;
    readyState: 0 | 1 | 2;
    error: FileError | null;

    onwritestart: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    onprogress: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    onwrite: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    onabort: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    onerror: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    onwriteend: ((event: ZarvelFileEvent<FileWriter>) => void) | null;
    addEventListener(type: string, listener: (event: ZarvelFileEvent<FileWriter>) => void): void;
    removeEventListener(type: string, listener: (event: ZarvelFileEvent<FileWriter>) => void): void;

    /**
     * Writes the text as UTF-8 at the position: the bytes before it stay, everything after it is replaced.
     * @throws FileError INVALID_STATE_ERR while a write or truncation runs.
     */
    write(text: string): void;
    /** A negative offset counts back from the end; the position stays within the file. */
    seek(offset: number): void;
    /** Cuts the file, or fills it with zero bytes, to `size` bytes. */
    truncate(size: number): void;
    abort(): void;
}

declare class LocalFileSystem {
    static readonly TEMPORARY: 0;
    static readonly PERSISTENT: 1;
    readonly TEMPORARY: 0;
    readonly PERSISTENT: 1;
    requestFileSystem(type: number, size: number): Promise<ZarvelFileSystem>;
    requestFileSystem(type: number, size: number, success: (fs: ZarvelFileSystem) => void,
                      fail?: ZarvelFileErrorCallback | null): void;
    resolveLocalFileSystemURI(uri: string): Promise<FileEntry | DirectoryEntry>;
    resolveLocalFileSystemURI(uri: string, success: (entry: FileEntry | DirectoryEntry) => void,
                              fail?: ZarvelFileErrorCallback | null): void;

    /** Called by the native side: each converts a result object's message and returns the object. */
    _castFS(result: ZarvelPluginResult): ZarvelPluginResult<ZarvelFileSystem>;
    _castEntry(result: ZarvelPluginResult): ZarvelPluginResult<FileEntry | DirectoryEntry>;
    _castEntries(result: ZarvelPluginResult): ZarvelPluginResult<Array<FileEntry | DirectoryEntry>>;
    _castDate(result: ZarvelPluginResult): ZarvelPluginResult<Metadata | ZarvelFile>;
    _castError(result: ZarvelPluginResult): ZarvelPluginResult<FileError>;
}

declare var localFileSystem: LocalFileSystem;

/**
 * Asks for the temporary (LocalFileSystem.TEMPORARY) or persistent (PERSISTENT) file system; without callbacks,
 * answers a Promise of it.
 */
declare function requestFileSystem(type: number, size: number): Promise<ZarvelFileSystem>;
declare function requestFileSystem(type: number, size: number, success: (fs: ZarvelFileSystem) => void,
                                   fail?: ZarvelFileErrorCallback | null): void;
/** Finds the entry of a file URL inside the app's folders (or its web folder). */
declare function resolveLocalFileSystemURI(uri: string): Promise<FileEntry | DirectoryEntry>;
declare function resolveLocalFileSystemURI(uri: string, success: (entry: FileEntry | DirectoryEntry) => void,
                                           fail?: ZarvelFileErrorCallback | null): void;

/** Every class of file.js, including those that would clash with the browser's own globals. */
interface ZarvelFiles {
    Entry: typeof Entry;
    DirectoryEntry: typeof DirectoryEntry;
    FileEntry: typeof FileEntry;
    DirectoryReader: typeof DirectoryReader;
    FileSystem: new (name: string, root: DirectoryEntry | null) => ZarvelFileSystem;
    File: new (name: string, fullPath: string, type: string, lastModifiedDate: Date, size: number) => ZarvelFile;
    Metadata: typeof Metadata;
    FileError: typeof FileError;
    FileReader: { new (): FileReader };
    FileWriter: typeof FileWriter;
    LocalFileSystem: typeof LocalFileSystem;
}

interface ZarvelStatic {
    files: ZarvelFiles;
}

interface Window {
    localFileSystem: LocalFileSystem;
    requestFileSystem: typeof requestFileSystem;
    resolveLocalFileSystemURI: typeof resolveLocalFileSystemURI;
}
