// The demo's Audio page: records a memo, plays it back, shows the position and seeks.
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }
    var memo = null;
    var ticker = null;
    var states = ['', 'starting', 'running', 'paused', 'stopped'];

    function status(text) { $('audio-status').textContent = text; }

    function showPosition() {
        memo.getCurrentPosition().then(function (seconds) {
            var duration = memo.getDuration();
            if (seconds < 0)
                return;
            $('audio-position').textContent = seconds.toFixed(1) + ' s of ' + duration.toFixed(1) + ' s';
            if (duration > 0)
                $('seek').value = String(Math.round(seconds / duration * 1000));
        });
    }

    function track(on) {
        clearInterval(ticker);
        ticker = on ? setInterval(showPosition, 250) : null;
    }

    function makeMemo() {
        if (memo)
            memo.release();
        memo = new Media('documents://memo.wav', null,
            function (error) { status('Failed: MediaError ' + error.code + (error.message ? ' (' + error.message + ')' : '')); },
            function (state) {
                status('Memo ' + states[state] + '.');
                track(state === Media.MEDIA_RUNNING && !$('record').disabled);
                $('seek').disabled = memo.getDuration() <= 0;
            });
    }

    // Recording needs the file to exist: file.js makes it first.
    function record() {
        requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) {
            fs.root.getFile('memo.wav', { create: true }, function () {
                makeMemo();
                $('record').disabled = true;
                $('stop-record').disabled = false;
                memo.startRecord();
            }, function (error) { status('Cannot make memo.wav: FileError ' + error.code); });
        });
    }

    function stopRecording() {
        memo.stopRecord();
        $('record').disabled = false;
        $('stop-record').disabled = true;
    }

    function withMemo(use) {
        return function () {
            if (!memo)
                makeMemo();
            use();
        };
    }

    $('record').addEventListener('click', record);
    $('stop-record').addEventListener('click', stopRecording);
    $('play').addEventListener('click', withMemo(function () { memo.play(); }));
    $('pause').addEventListener('click', withMemo(function () { memo.pause(); }));
    $('stop').addEventListener('click', withMemo(function () { memo.stop(); }));
    $('seek').addEventListener('change', withMemo(function () {
        memo.seekTo(Math.round($('seek').value / 1000 * memo.getDuration() * 1000));
    }));
})();
