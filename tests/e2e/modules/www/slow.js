export function slowStart() {
    return new Promise((resolve) => {
        const wait = () => (Zarvel.nativeReady ? setTimeout(resolve, 500) : setTimeout(wait, 50));
        wait();
    });
}
