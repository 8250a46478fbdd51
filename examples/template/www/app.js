// Your app starts here. The native side is ready once "deviceready" fires; from then on
// every device feature is reachable through the page library (typings in ../types, checked by
// `tsc -p .` in the bundle folder with the tsconfig.json there).
document.addEventListener('deviceready', function () {
    document.getElementById('status').textContent = 'Running on Zarvel ' + DeviceInfo.zar;
    document.getElementById('device').textContent = JSON.stringify(DeviceInfo, null, 2);
    console.log('app ready');
});
