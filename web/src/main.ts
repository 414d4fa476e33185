import { createApp } from 'vue'
import App from './App.vue'

createApp(App).mount('#app')
document.getElementById('lirn-boot-splash')?.classList.add('lirn-boot-splash--hide')
