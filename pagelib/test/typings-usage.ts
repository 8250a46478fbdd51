// Compiled (never run) against the typings with `tsc --noEmit --strict`: the way the README shows
// each API must type-check, so that the typings and the libraries cannot drift apart unseen.
/// <reference path="../zarvel.d.ts" />
/// <reference path="../device.d.ts" />
/// <reference path="../file.d.ts" />
/// <reference path="../contacts.d.ts" />
/// <reference path="../filetransfer.d.ts" />
/// <reference path="../notification.d.ts" />
/// <reference path="../geolocation.d.ts" />
/// <reference path="../media.d.ts" />
/// <reference path="../splashscreen.d.ts" />
/// <reference path="../camera.d.ts" />
/// <reference path="../capture.d.ts" />

function show(...values: unknown[]): void {
    console.log(values.join(' '));
}

const callbackId: string = Zarvel.exec(show, show, 'com.zarvel.debugconsole', 'log', ['hello'], { logLevel: 'INFO' });
show(callbackId, DeviceInfo.platform);

window.addEventListener('batterystatus', (e) => show(e.level, e.isPlugged));
navigator.battery.lowLevel = 15;
document.addEventListener('offline', () => show(navigator.network.connection.type === Connection.NONE));
const watch = navigator.accelerometer.watchAcceleration((a) => show(a.x, a.y, a.z), null, { frequency: 200 });
navigator.accelerometer.clearWatch(watch);

requestFileSystem(LocalFileSystem.PERSISTENT, 0, (fs) => {
    fs.root.getFile('note.txt', { create: true }, (entry) => {
        entry.createWriter((writer) => {
            writer.onwriteend = () => show('written', writer.length);
            writer.write('hello');
        });
        const reader = new FileReader();
        reader.onloadend = () => show(reader.result);
        reader.readAsText(entry);
    }, (error) => show(error.code === FileError.NOT_FOUND_ERR));
    fs.root.createReader().readEntries((entries) => entries.forEach((e) => show(e.fullPath, e.isDirectory)));
});

const transfer = new FileTransfer();
const options = new FileUploadOptions('photo', 'photo.jpg', 'image/jpeg', { album: 'trip', __cookie: 'sid=42' });
transfer.upload('/data/photo.jpg', 'https://example.com/upload', (r) => show(r.response, r.bytesSent),
                (e) => show(e.code === FileTransferError.CONNECTION_ERR, e.source, e.target), options);
transfer.download('https://example.com/a.pdf', '/data/papers/a.pdf', (entry) => show(entry.fullPath));

navigator.notification.alert('Saved', () => show('ok'), 'Notes', 'Fine');
navigator.notification.confirm('Delete?', (button) => show(button === 1), 'Notes', ['Delete', 'Keep']);
navigator.notification.vibrate(300);

navigator.geolocation.getCurrentPosition((p) => show(p.coords.latitude, p.coords.altitude ?? 'unknown', p.timestamp),
                                        (e) => show(e.code === PositionError.TIMEOUT, e.message),
                                        { enableHighAccuracy: true, timeout: 10000, maximumAge: 60000 });
navigator.geolocation.getCurrentPosition({ maximumAge: 5000 }).then((p: ZarvelPosition) => show(p.coords.speed));
const positionWatch: string = navigator.geolocation.watchPosition((p) => show(p.coords.heading));
navigator.geolocation.clearWatch(positionWatch);
navigator.compass.getCurrentHeading((h) => show(h.magneticHeading, h.trueHeading), (e) => show(e.code));
navigator.compass.getCurrentHeading().then((h) => show(h.headingAccuracy),
                                           (e: ZarvelCompassError) => show(e.code === CompassError.COMPASS_NOT_SUPPORTED));
const headingWatch: string = navigator.compass.watchHeading((h) => show(h.timestamp), null, { filter: 5 });
navigator.compass.clearWatch(headingWatch);

const memo = new Media('documents://memo.wav', () => show('stopped'), (e: MediaError) => show(e.code, e.message),
                       (state) => show(Media.MEDIA_MSG[state]));
memo.startRecord();
memo.stopRecord();
memo.play({ numberOfLoops: 2 });
memo.seekTo(1500);
memo.getCurrentPosition().then((seconds) => show(seconds, memo.getDuration()));
memo.getCurrentPosition((seconds) => show(seconds >= 0));
memo.prepare().then((ok) => show(ok));
memo.release();
Zarvel.Media.onStatus(memo.id, Media.MEDIA_STATE, Media.MEDIA_RUNNING);
// Promises: the ready moment and callback APIs called without callbacks.
async function startNotes(): Promise<void> {
    const info: ZarvelDeviceInfo = await Zarvel.ready;
    show(info.platform);
    const button: number = await navigator.notification.confirm('Delete the note?', null, 'Notes');
    await navigator.notification.alert(button === 1 ? 'Deleted' : 'Kept');
}
startNotes();

// The page's own hooks and the launch cover.
window.handleOpenURL = (url) => show('opened with', url.length);
window.shouldRotateToOrientation = (angle) => angle === 0 || angle === 180;
navigator.splashscreen.hide();

navigator.camera.getPicture((data) => show(data.length), (message) => show(message), {
    destinationType: Camera.DestinationType.DATA_URL,
    sourceType: Camera.PictureSourceType.PHOTOLIBRARY,
    encodingType: Camera.EncodingType.PNG,
    mediaType: Camera.MediaType.ALLMEDIA,
    targetWidth: 640,
    targetHeight: 480,
    correctOrientation: true,
});
navigator.camera.getPicture({ quality: 80, allowEdit: true }).then((url: string) => show(url), (message: string) => show(message));
navigator.camera.getPicture(null, null, { sourceType: Camera.PictureSourceType.CAMERA }).then((url) => show(url));
// contacts.js
const someone: Contact = navigator.contacts.create({ name: new ContactName(undefined, 'Lee', 'Ann'),
    phoneNumbers: [new ContactField('home', '555')], birthday: new Date(0) });
someone.save((stored: Contact) => stored.id, (error: ContactError) => error.code === ContactError.IO_ERROR);
const savedLater: Promise<Contact> = someone.save();
navigator.contacts.find(['displayName', 'name.givenName'], (found: Contact[]) => found.length, null,
    new ContactFindOptions('ann', true));
const foundLater: Promise<Contact[]> = navigator.contacts.find(['*']);
navigator.contacts.chooseContact((id: number) => id, { allowsEditing: true });
const pickedLater: Promise<number> = navigator.contacts.newContactUI();
navigator.contacts.displayContact(3, (error: ContactError) => error.code);
const copy: Contact = someone.clone();
void savedLater; void foundLater; void pickedLater; void copy;
async function saveNote(text: string): Promise<number | null> {
    const fs = await requestFileSystem(LocalFileSystem.PERSISTENT, 0);
    const entry: FileEntry = await fs.root.getFile('note.txt', { create: true });
    const writer: FileWriter = await entry.createWriter();
    writer.write(text);
    const saved = await new FileTransfer().upload(entry, 'https://example.com/notes');
    await entry.remove();
    return saved.bytesSent;
}
saveNote('hello');

navigator.device.capture.captureAudio((files: MediaFile[]) => {
    files[0].getFormatData((data: MediaFileData) => show(data.duration, data.bitrate), (error) => show(error.code));
}, (error: CaptureError) => show(error.code === CaptureError.CAPTURE_NO_MEDIA_FILES), { duration: 10 });
navigator.device.capture.captureImage(null, null, { mode: 'image/png', limit: 2 }).then((files) => show(files.length));
const modes: ConfigurationData[] = navigator.device.capture.supportedImageModes;
async function recordAndMeasure(): Promise<number> {
    const [clip] = await navigator.device.capture.captureVideo();
    const data: MediaFileData = await clip.getFormatData();
    return data.width * data.height + modes.length;
}
recordAndMeasure();
