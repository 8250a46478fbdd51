/*
 * zarvel.mjs: the page library for apps written as ES modules.
 *
 *     import { Zarvel, ready } from './zarvel.mjs';
 *     import './notification.js';          // feature files install their APIs as they load
 *     const info = await ready;
 *
 * It loads the classic zarvel.js (which defines the globals the native side calls) and hands out the same
 * objects, so a page may mix module and classic scripts freely: there is only ever one Zarvel.
 */
import './zarvel.js';

export const Zarvel = globalThis.Zarvel;
export const ready = Zarvel.ready;
export default Zarvel;
