// Debian's Chromium, headless, through playwright-core (which downloads no browser of its own).
import {existsSync} from 'node:fs';
import {chromium} from 'playwright-core';

export function ChromiumPath() {
  const given = process.env.VELMORA_CHROMIUM;
  if (given) return given;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser'])
    if (existsSync(p)) return p;
  throw new Error('no Chromium found: install Debian\'s chromium or set VELMORA_CHROMIUM');
}

// contextOptions: Playwright's, e.g. a phone's {viewport, isMobile, hasTouch, deviceScaleFactor}.
export async function LaunchChromium(userDataDir, contextOptions = {}) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: ChromiumPath(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=user-gesture-required'],
    viewport: {width: 1000, height: 900},
    ...contextOptions,
  });
}
