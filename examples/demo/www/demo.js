// The demo app: one page per feature the shell offers.
(function () {
    'use strict';

    function $(id) { return document.getElementById(id); }

    function showPage(name) {
        document.querySelectorAll('.page').forEach(function (page) {
            page.classList.toggle('active', page.id === name);
        });
        document.querySelectorAll('nav button').forEach(function (button) {
            button.classList.toggle('active', button.dataset.page === name);
        });
    }

    function addItem(listId, text) {
        var item = document.createElement('li');
        item.textContent = text;
        $(listId).appendChild(item);
    }

    function addEvent(text, listId) {
        addItem(listId || 'events', new Date().toLocaleTimeString() + '  ' + text);
    }

    function showDeviceInfo() {
        var list = $('device-info');
        list.textContent = '';
        Object.keys(window.DeviceInfo || {}).forEach(function (key) {
            var term = document.createElement('dt');
            term.textContent = key;
            var value = document.createElement('dd');
            var raw = window.DeviceInfo[key];
            value.textContent = typeof raw === 'object' ? JSON.stringify(raw) : String(raw);
            list.appendChild(term);
            list.appendChild(value);
        });
        $('settings').textContent = window.Settings ? JSON.stringify(window.Settings, null, 2) : 'none';
    }

    // Sensors: the battery is watched for as long as these listeners stay registered.
    function showBattery(event) {
        var level = event.level === null ? 'level unknown' : Math.round(event.level) + ' %';
        $('battery').textContent = level + ', ' + (event.isPlugged ? 'plugged in' : 'on battery');
    }

    function showNetwork(event) {
        $('network').textContent = navigator.network.connection.type;
        if (event)
            addEvent(event.type + ' (' + navigator.network.connection.type + ')', 'sensor-events');
    }

    var watchId = null;

    function toggleAccelerometer() {
        if (watchId === null) {
            watchId = navigator.accelerometer.watchAcceleration(function (a) {
                $('acceleration').textContent = [a.x, a.y, a.z].map(function (v) { return v.toFixed(2); }).join(', ');
            }, null, { frequency: 200 });
            $('acceleration').textContent = 'waiting for a sample';
        } else {
            navigator.accelerometer.clearWatch(watchId);
            watchId = null;
            $('acceleration').textContent = 'not watching';
        }
        $('watch').textContent = (watchId === null ? 'Start' : 'Stop') + ' accelerometer';
    }

    // Files: note.txt in the PERSISTENT file system, which is the app's documents folder.
    function fileStatus(text) { $('file-status').textContent = text; }

    function failed(what) {
        return function (error) { fileStatus(what + ' failed with FileError ' + error.code + '.'); };
    }

    function withDocuments(use) {
        requestFileSystem(LocalFileSystem.PERSISTENT, 0, function (fs) { use(fs.root); },
                          failed('Opening the documents folder'));
    }

    function listDocuments() {
        withDocuments(function (root) {
            root.createReader().readEntries(function (entries) {
                $('documents').textContent = '';
                entries.forEach(function (entry) { addItem('documents', entry.name + (entry.isDirectory ? '/' : '')); });
            }, failed('Listing'));
        });
    }

    function saveNote() {
        withDocuments(function (root) {
            root.getFile('note.txt', { create: true }, function (entry) {
                entry.createWriter(function (writer) {
                    // A write from position 0 replaces the whole old content.
                    writer.onwriteend = function () {
                        if (writer.error)
                            return failed('Saving')(writer.error);
                        fileStatus('Saved to ' + entry.fullPath + '.');
                        listDocuments();
                    };
                    writer.write($('note').value);
                }, failed('Saving'));
            }, failed('Saving'));
        });
    }

    function loadNote() {
        withDocuments(function (root) {
            root.getFile('note.txt', {}, function (entry) {
                var reader = new FileReader();
                reader.onload = function () {
                    $('note').value = reader.result;
                    fileStatus('Loaded from ' + entry.fullPath + '.');
                };
                reader.onerror = function () { failed('Loading')(reader.error); };
                reader.readAsText(entry);
            }, failed('Loading'));
        });
    }

    // Opening the app with zarveldemo://files (zarvel run examples/demo zarveldemo://files) shows that page.
    function showPageOf(url) {
        var name = String(url).replace(/^[a-z]+:\/*/i, '').split(/[/?#]/)[0];
        if (name && document.querySelector('.page#' + CSS.escape(name)))
            showPage(name);
    }

    document.querySelectorAll('nav button').forEach(function (button) {
        button.addEventListener('click', function () { showPage(button.dataset.page); });
    });

    document.addEventListener('deviceready', function () {
        $('status').textContent = 'Ready: Zarvel ' + window.DeviceInfo.zar;
        showDeviceInfo();
        if (window.invokeString)
            showPageOf(window.invokeString);
        showNetwork();
        listDocuments();
        console.log('demo: deviceready, running on ' + window.DeviceInfo.platform);
        console.log('demo: ready');
    });
    ['pause', 'resume', 'resign', 'active'].forEach(function (name) {
        document.addEventListener(name, function () { addEvent(name); });
    });
    window.addEventListener('orientationchange', function () { addEvent('orientation ' + window.orientation); });
    window.handleOpenURL = function (url) {
        addEvent('opened with ' + url);
        showPageOf(url);
    };
    window.addEventListener('batterystatus', showBattery);
    window.addEventListener('batterylow', function (e) { addEvent('battery low: ' + Math.round(e.level) + ' %', 'sensor-events'); });
    document.addEventListener('online', showNetwork);
    document.addEventListener('offline', showNetwork);

    $('log').addEventListener('click', function () { console.log($('message').value); });
    $('warn').addEventListener('click', function () { console.warn($('message').value); });
    $('confirm').addEventListener('click', function () {
        navigator.notification.confirm('Do you like it?', function (number) {
            $('answer').textContent = 'You pressed button ' + number + '.';
        }, 'Zarvel Demo', 'Yes,No,Not sure');
    });
    $('watch').addEventListener('click', toggleAccelerometer);
    $('save').addEventListener('click', saveNote);
    $('load').addEventListener('click', loadNote);
    $('vibrate').addEventListener('click', function () { navigator.notification.vibrate(300); });
    $('quit').addEventListener('click', function () {
        Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
    });
})();
