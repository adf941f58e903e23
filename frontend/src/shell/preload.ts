// Loads the code of the main screens in the background after the frame
// opens, one at a time in idle moments, so the first visit to each is quick.
export const PRELOAD_START_MS = 1_200;
export const PRELOAD_STEP_MS = 150;

type Idle = (cb: () => void) => void;

const whenIdle: Idle = (cb) => {
  const ric = (window as unknown as { requestIdleCallback?: (cb: () => void) => number }).requestIdleCallback;
  if (typeof ric === 'function') ric(cb);
  else setTimeout(cb, 200);
};

/** Starts the preloading; answers a cancel function. Failures are ignored. */
export function startPreloading(loaders: Array<() => Promise<unknown>>, idle: Idle = whenIdle): () => void {
  let cancelled = false;
  const timers: ReturnType<typeof setTimeout>[] = [];
  const step = (i: number) => {
    if (cancelled || i >= loaders.length) return;
    idle(() => {
      if (cancelled) return;
      void loaders[i]().catch(() => undefined);
      timers.push(setTimeout(() => step(i + 1), PRELOAD_STEP_MS));
    });
  };
  timers.push(setTimeout(() => step(0), PRELOAD_START_MS));
  return () => {
    cancelled = true;
    timers.forEach(clearTimeout);
  };
}
