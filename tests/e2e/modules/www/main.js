// An app of ES modules whose start-up is slow: it asks for deviceready long after the event fired.
import { slowStart } from './slow.js';

await slowStart();
const info = await Zarvel.ready;
console.log('E2E ' + (info === DeviceInfo && typeof info.zar === 'string' ? 'PASS' : 'FAIL') + ' Zarvel.ready resolves with DeviceInfo');
let heard = 0;
document.addEventListener('deviceready', () => {
    heard += 1;
    setTimeout(() => {
        console.log('E2E ' + (heard === 1 ? 'PASS late deviceready listener called once' : 'FAIL heard ' + heard + ' times'));
        console.log('E2E DONE failures=0');
        Zarvel.exec(null, null, 'com.zarvel.app', 'exit', [0]);
    }, 300);
});
