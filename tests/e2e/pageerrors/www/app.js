// Makes each kind of page error once; the run checks the app's log for them.
function saveNote(note) {
    return note.title.trim();
}

// Handled by the page itself: not reported.
window.addEventListener('error', function (event) {
    if (event.error && event.error.message === 'handled by the page')
        event.preventDefault();
});

document.addEventListener('deviceready', function () {
    console.error('save failed:', new TypeError('no title'));
    setTimeout(function () { throw new Error('handled by the page'); }, 0);
    setTimeout(function () { saveNote(null); }, 0);
    Promise.reject(new RangeError('quota exceeded'));
    Promise.reject('plain reason');
    setTimeout(function () {
        console.log('E2E DONE failures=0');
        Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
    }, 1500);
});
