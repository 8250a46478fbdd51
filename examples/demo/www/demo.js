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

    function addEvent(text) {
        var item = document.createElement('li');
        item.textContent = new Date().toLocaleTimeString() + '  ' + text;
        $('events').appendChild(item);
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

    document.querySelectorAll('nav button').forEach(function (button) {
        button.addEventListener('click', function () { showPage(button.dataset.page); });
    });

    document.addEventListener('deviceready', function () {
        $('status').textContent = 'Ready: Zarvel ' + window.DeviceInfo.zar;
        showDeviceInfo();
        console.log('demo: deviceready, running on ' + window.DeviceInfo.platform);
    });
    ['pause', 'resume', 'resign', 'active'].forEach(function (name) {
        document.addEventListener(name, function () { addEvent(name); });
    });
    window.addEventListener('orientationchange', function () { addEvent('orientation ' + window.orientation); });
    window.handleOpenURL = function (url) { addEvent('opened with ' + url); };

    $('log').addEventListener('click', function () { console.log($('message').value); });
    $('warn').addEventListener('click', function () { console.warn($('message').value); });
    $('confirm').addEventListener('click', function () {
        navigator.notification.confirm('Do you like it?', function (number) {
            $('answer').textContent = 'You pressed button ' + number + '.';
        }, 'Zarvel Demo', 'Yes,No,Not sure');
    });
    $('vibrate').addEventListener('click', function () { navigator.notification.vibrate(300); });
    $('quit').addEventListener('click', function () {
        Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
    });
})();
