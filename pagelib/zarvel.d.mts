// Typings for zarvel.mjs, the ES module form of the page library. The globals stay declared in zarvel.d.ts.
/// <reference path="zarvel.d.ts" />

export declare const Zarvel: ZarvelStatic;
export declare const ready: Promise<ZarvelDeviceInfo>;
export default Zarvel;
